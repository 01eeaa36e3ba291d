# A whole archive through murlane-render: lists, kept paths, shards, resuming
# after a run was ended at any moment, merged reports, and a Slurm job array
# on a Slurm of one machine (skipped where slurm-wlm and munge are missing).
# KillAt.c is loaded into the renderer to end it (SIGKILL) at chosen moments.
if(TARGET murlane-render)
    add_library(murlane_kill_at MODULE archive/KillAt.c)
    target_link_libraries(murlane_kill_at PRIVATE ${CMAKE_DL_LIBS})
    # Its functions take the place of the C library's: they must be seen.
    set_target_properties(murlane_kill_at PROPERTIES C_VISIBILITY_PRESET default)

    murlane_add_test(murlane_archive_tests
        SOURCES
            archive/ArchiveListTest.cpp
            archive/ArchiveMergeTest.cpp
            archive/ArchiveResumeTest.cpp
            archive/ArchiveSupport.cpp
            archive/PrivateSlurm.cpp
            archive/SlurmArchiveTest.cpp
            tools/RenderToolSupport.cpp
        LIBS PkgConfig::MURLANE_SNDFILE
        LABELS archive)
    add_dependencies(murlane_archive_tests murlane-render murlane_kill_at)
    target_compile_definitions(murlane_archive_tests PRIVATE
        MURLANE_RENDER_EXECUTABLE="$<TARGET_FILE:murlane-render>"
        MURLANE_KILL_AT_LIBRARY="$<TARGET_FILE:murlane_kill_at>")
endif()
