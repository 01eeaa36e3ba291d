# The plug-in window; empty until the editor lands.
