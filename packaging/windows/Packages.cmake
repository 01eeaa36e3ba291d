# The installer and the portable .zip of the Windows plug-ins, made by every
# Windows build beside the plug-ins (included by cmake/WindowsBuild.cmake once
# the plug-in targets exist and MURLANE_WINDOWS_VST2_BINARY names the VST2 file):
#   build-windows/plugins/Tavrik Murlane <version> Setup.exe       makensis (nsis)
#   build-windows/plugins/Tavrik Murlane <version> Windows portable.zip   zip
# The installer script is Murlane.nsi beside this file; its read-me and the
# zip's are configured from the two .txt.in files here.

find_program(MURLANE_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
find_program(MURLANE_ZIP zip NO_CMAKE_FIND_ROOT_PATH)
if(NOT MURLANE_MAKENSIS OR NOT MURLANE_ZIP)
    message(FATAL_ERROR "The Windows build makes its installer with makensis and its portable .zip with zip: "
                        "install the packages nsis and zip (scripts/install-deps.sh does)")
endif()

set(murlane_packaging_dir "${CMAKE_CURRENT_LIST_DIR}")
set(murlane_package_dir "${CMAKE_BINARY_DIR}/packages")
set(murlane_release_name "${MURLANE_PLUGIN_NAME} ${MURLANE_VERSION}")
set(MURLANE_WINDOWS_INSTALLER "${MURLANE_PLUGIN_DIR}/${murlane_release_name} Setup.exe")
set(MURLANE_WINDOWS_PORTABLE_ZIP "${MURLANE_PLUGIN_DIR}/${murlane_release_name} Windows portable.zip")

# The short name under the maker's: "Murlane" of "Tavrik Murlane" (the
# installer's folder and registry key are <maker>\<short name>).
string(REPLACE "${MURLANE_COMPANY_NAME} " "" murlane_short_name "${MURLANE_PLUGIN_NAME}")

# Read-mes with Windows line ends.
foreach(readme ReadMe PortableReadMe)
    configure_file("${murlane_packaging_dir}/${readme}.txt.in" "${murlane_package_dir}/${readme}.txt"
                   @ONLY NEWLINE_STYLE CRLF)
endforeach()

add_custom_command(
    OUTPUT "${MURLANE_WINDOWS_INSTALLER}"
    COMMAND "${MURLANE_MAKENSIS}" -V2 -WX
            "-DPRODUCT_NAME=${MURLANE_PLUGIN_NAME}"
            "-DPRODUCT_SHORT_NAME=${murlane_short_name}"
            "-DCOMPANY_NAME=${MURLANE_COMPANY_NAME}"
            "-DVERSION=${MURLANE_VERSION}"
            "-DWEBSITE=${MURLANE_COMPANY_WEBSITE}"
            "-DVST3_BUNDLE_DIR=${MURLANE_VST3_BUNDLE}"
            "-DVST2_FILE=${MURLANE_WINDOWS_VST2_BINARY}"
            "-DREADME_FILE=${murlane_package_dir}/ReadMe.txt"
            "-DOUT_FILE=${MURLANE_WINDOWS_INSTALLER}"
            "${murlane_packaging_dir}/Murlane.nsi"
    DEPENDS "${murlane_packaging_dir}/Murlane.nsi" "${murlane_packaging_dir}/Folders.nsh"
            "${murlane_packaging_dir}/CommandLine.nsh"
            "${murlane_package_dir}/ReadMe.txt" Murlane_VST3 Murlane_VST
    COMMENT "Making the installer ${murlane_release_name} Setup.exe"
    VERBATIM)

# The zip holds one folder, "<name> <version>", with the VST3 bundle, the
# VST2 file and the read-me.
set(stage "${murlane_package_dir}/portable")
set(stage_folder "${stage}/${murlane_release_name}")
file(MAKE_DIRECTORY "${stage}")
add_custom_command(
    OUTPUT "${MURLANE_WINDOWS_PORTABLE_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage_folder}" "${MURLANE_WINDOWS_PORTABLE_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${MURLANE_VST3_BUNDLE}" "${stage_folder}/${MURLANE_PLUGIN_NAME}.vst3"
    COMMAND "${CMAKE_COMMAND}" -E copy "${MURLANE_WINDOWS_VST2_BINARY}" "${stage_folder}/${MURLANE_PLUGIN_NAME}.dll"
    COMMAND "${CMAKE_COMMAND}" -E copy "${murlane_package_dir}/PortableReadMe.txt" "${stage_folder}/Read Me.txt"
    COMMAND "${MURLANE_ZIP}" -q -r -X "${MURLANE_WINDOWS_PORTABLE_ZIP}" "${murlane_release_name}"
    WORKING_DIRECTORY "${stage}"
    DEPENDS "${murlane_package_dir}/PortableReadMe.txt" Murlane_VST3 Murlane_VST
    COMMENT "Making ${murlane_release_name} Windows portable.zip"
    VERBATIM)

add_custom_target(murlane-windows-packages ALL
    DEPENDS "${MURLANE_WINDOWS_INSTALLER}" "${MURLANE_WINDOWS_PORTABLE_ZIP}")
