# Framework modules compiled from mended copies.
#
# At configure time an installed JUCE module is copied into the build folder
# (patched-juce/<module>/) and the project's patches for it (patches/) applied there; the
# module's interface target then names the copy's sources instead of the installed ones. The
# installed framework is never changed, and the copy's headers are the installed ones
# unchanged, so code that includes them sees the same declarations either way.
#
# Each build folder (build, build-asan, build-tsan, a fresh clone's) makes its own copies once.
# A copy is stamped with what it was made from: the framework's version, a hash of every file
# of the installed module, and the patches' hashes. A reconfigure that finds the same stamp
# leaves the copy as it is; a changed patch, or an update that changes, adds or removes any file
# of the module, makes a fresh copy from the installed module (and the configure step runs again
# by itself after either). A patch that no longer applies stops the configure step with patch's
# report.

# A hash of every file under `folder`, with its path inside it.
function(vesk_hash_folder folder outVar)
    file(GLOB_RECURSE files LIST_DIRECTORIES FALSE RELATIVE "${folder}" "${folder}/*")
    list(SORT files)
    set(listing "")
    foreach(name IN LISTS files)
        file(MD5 "${folder}/${name}" hash)
        string(APPEND listing "${name} ${hash}\n")
    endforeach()
    string(MD5 folderHash "${listing}")
    set(${outVar} "${folderHash}" PARENT_SCOPE)
endfunction()

# Copies the installed module to `copy` and applies `patches` to it in order, unless the copy
# there was already made from the same module and patches.
function(vesk_make_patched_module installed copy patches)
    vesk_hash_folder("${installed}" moduleHash)
    set(made "${JUCE_VERSION} ${installed} ${moduleHash}")
    foreach(patchFile IN LISTS patches)
        file(MD5 "${patchFile}" patchHash)
        string(APPEND made " ${patchHash}")
    endforeach()

    get_filename_component(moduleName "${installed}" NAME)
    set(stamp "${copy}.made-from")
    if(EXISTS "${stamp}" AND EXISTS "${copy}/${moduleName}.h")
        file(READ "${stamp}" madeBefore)
        if(madeBefore STREQUAL made)
            return()
        endif()
    endif()

    find_program(VESK_PATCH_PROGRAM patch)
    if(NOT VESK_PATCH_PROGRAM)
        message(FATAL_ERROR "The framework's modules are patched with GNU patch, which is not installed: "
                            "bash tools/deps.sh installs it.")
    endif()

    # Patched in a scratch folder and moved in place whole, so an interrupted or failed run
    # never leaves a half-made copy that a later configure would take for a finished one.
    get_filename_component(parent "${copy}" DIRECTORY)
    set(scratch "${parent}/scratch-${moduleName}")
    file(REMOVE_RECURSE "${scratch}" "${copy}" "${stamp}")
    file(COPY "${installed}" DESTINATION "${scratch}")
    foreach(patchFile IN LISTS patches)
        # --binary: the framework's sources end their lines in CRLF, as do the patches' lines.
        # No fuzz, no reversed or already applied hunks: a change must land exactly where it
        # was made.
        execute_process(
            COMMAND "${VESK_PATCH_PROGRAM}" --binary --forward --batch --fuzz=0 --no-backup-if-mismatch
                    -p1 -d "${scratch}" -i "${patchFile}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE report
            ERROR_VARIABLE report)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR
                "${patchFile} does not apply to ${installed} (JUCE ${JUCE_VERSION}); the attempt is "
                "left in ${scratch}:\n${report}\n"
                "If this framework release already makes the change the patch's head describes, "
                "the patch is no longer needed: remove it and its line in processor/CMakeLists.txt.")
        endif()
        message(STATUS "Patched ${moduleName} with ${patchFile}")
    endforeach()
    file(RENAME "${scratch}/${moduleName}" "${copy}")
    file(REMOVE_RECURSE "${scratch}")
    file(WRITE "${stamp}" "${made}")
endfunction()

# Compiles `target`, an interface target of the installed module `module`, from a copy of the
# module with the patches given after the target applied.
function(vesk_use_patched_juce_module module target)
    set(patches ${ARGN})
    set(installed "${JUCE_MODULES_DIR}/${module}")
    set(copy "${CMAKE_BINARY_DIR}/patched-juce/${module}")
    vesk_make_patched_module("${installed}" "${copy}" "${patches}")

    get_target_property(sources ${target} INTERFACE_SOURCES)
    string(REPLACE "${installed}/" "${copy}/" patchedSources "${sources}")
    if(patchedSources STREQUAL sources)
        message(FATAL_ERROR "The framework's ${target} target no longer compiles sources of "
                            "${installed}: the patched copy cannot take their place (sources: ${sources}).")
    endif()
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${patchedSources}")

    # A changed patch, or an updated framework, is picked up by the next build: the module's
    # files for a change to any of them, its folders for a file added or removed (a folder's
    # time changes with its list of files, and an update writes each file under a new name
    # before it takes the old one's place).
    file(GLOB_RECURSE moduleEntries LIST_DIRECTORIES TRUE "${installed}/*")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} "${installed}" ${moduleEntries})
endfunction()
