# The Windows program's resources and its folder as users get it, included by the root
# CMakeLists.txt when cross-building for Windows. windres builds the resources from this
# folder's files: the manifest, the version, and the icon that tools/make_icon.py draws
# from the crate.
enable_language(RC)
find_program(TESSOLUME_PYTHON3 python3)
if(NOT TESSOLUME_PYTHON3)
    message(FATAL_ERROR "The Windows icon is drawn by python3: install the Debian package python3")
endif()
set(resources ${CMAKE_CURRENT_BINARY_DIR}/resources)
add_custom_command(OUTPUT ${resources}/tessolume.ico
    COMMAND ${TESSOLUME_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icon.py
            ${CMAKE_CURRENT_SOURCE_DIR}/data/crate1_diffuse.png ${resources}/tessolume.ico
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icon.py
            ${CMAKE_CURRENT_SOURCE_DIR}/data/crate1_diffuse.png)
configure_file(windows/tessolume.manifest.in ${resources}/tessolume.manifest @ONLY)
configure_file(windows/tessolume.rc.in ${resources}/tessolume.rc @ONLY)
target_sources(tessolume PRIVATE ${resources}/tessolume.rc)
set_source_files_properties(${resources}/tessolume.rc PROPERTIES OBJECT_DEPENDS
    "${resources}/tessolume.ico;${resources}/tessolume.manifest")

# Installed as one folder: the program with SDL's two DLLs and its data beside it, where a
# double-click starts it, the licence and a README.
install(TARGETS tessolume DESTINATION .)
list(TRANSFORM TESSOLUME_DATA_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/data/
     OUTPUT_VARIABLE installed_data_files)
install(FILES ${installed_data_files} ${TESSOLUME_WINDOWS_PREFIX}/bin/SDL2.dll
        ${TESSOLUME_WINDOWS_PREFIX}/bin/SDL2_image.dll ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
        ${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt DESTINATION .)
