# The VST3 wrapper compiled from a mended copy of the framework's plug-in client module.
#
# At configure time the installed juce_audio_plugin_client module is copied into the build
# folder (patched-juce/) and the project's patch for its VST3 wrapper applied there; the
# wrapper's interface target then names the copy's sources instead of the installed ones.
# The installed framework is never changed. Each build folder (build, build-asan, build-tsan,
# a fresh clone's) makes its own copy once; a reconfigure finds it patched and leaves it, and
# a changed patch or a changed framework makes a fresh copy. A patch that no longer applies
# stops the configure step with patch's own report.

set(VESK_VST3_WRAPPER_PATCH "${PROJECT_SOURCE_DIR}/patches/juce-vst3-erase-one-run-loop.patch")

# Copies the installed module to `copy` and applies the patch to it, unless the copy there was
# already made from the same module and patch.
function(vesk_make_patched_plugin_client installed copy)
    file(MD5 "${VESK_VST3_WRAPPER_PATCH}" patchHash)
    file(MD5 "${installed}/VST3/juce_VST3_Wrapper.cpp" wrapperHash)
    set(made "${JUCE_VERSION} ${installed} ${wrapperHash} ${patchHash}")

    set(stamp "${copy}.made-from")
    if(EXISTS "${stamp}" AND EXISTS "${copy}/VST3/juce_VST3_Wrapper.cpp")
        file(READ "${stamp}" madeBefore)
        if(madeBefore STREQUAL made)
            return()
        endif()
    endif()

    find_program(VESK_PATCH_PROGRAM patch)
    if(NOT VESK_PATCH_PROGRAM)
        message(FATAL_ERROR "The VST3 wrapper is patched with GNU patch, which is not installed: "
                            "bash tools/deps.sh installs it.")
    endif()

    # Patched in a scratch folder and moved in place whole, so an interrupted or failed run
    # never leaves a half-made copy that a later configure would take for a finished one.
    get_filename_component(parent "${copy}" DIRECTORY)
    set(scratch "${parent}/scratch")
    file(REMOVE_RECURSE "${scratch}" "${copy}" "${stamp}")
    file(COPY "${installed}" DESTINATION "${scratch}")
    # --binary: the wrapper's lines end in CRLF, as do the patch's. No fuzz, no reversed or
    # already applied hunks: the change must land exactly where it was made.
    execute_process(
        COMMAND "${VESK_PATCH_PROGRAM}" --binary --forward --batch --fuzz=0 --no-backup-if-mismatch
                -p1 -d "${scratch}" -i "${VESK_VST3_WRAPPER_PATCH}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE report
        ERROR_VARIABLE report)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR
            "${VESK_VST3_WRAPPER_PATCH} does not apply to ${installed}/VST3/juce_VST3_Wrapper.cpp "
            "(JUCE ${JUCE_VERSION}); the attempt is left in ${scratch}:\n${report}\n"
            "If this framework release already erases a single run loop in "
            "unregisterHandlerForFrame, the patch is no longer needed: remove it and "
            "processor/PatchedVst3Wrapper.cmake.")
    endif()
    get_filename_component(moduleName "${installed}" NAME)
    file(RENAME "${scratch}/${moduleName}" "${copy}")
    file(REMOVE_RECURSE "${scratch}")
    file(WRITE "${stamp}" "${made}")
    message(STATUS "VST3 wrapper patched: ${copy}/VST3/juce_VST3_Wrapper.cpp")
endfunction()

# Points the VST3 wrapper's interface sources at the patched copy.
function(vesk_use_patched_vst3_wrapper)
    set(installed "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(copy "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client")
    vesk_make_patched_plugin_client("${installed}" "${copy}")

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    string(REPLACE "${installed}/" "${copy}/" patchedSources "${sources}")
    if(NOT "${copy}/juce_audio_plugin_client_VST3.cpp" IN_LIST patchedSources)
        message(FATAL_ERROR "The framework's VST3 wrapper target no longer lists "
                            "${installed}/juce_audio_plugin_client_VST3.cpp: the patched copy "
                            "cannot take its place (sources: ${sources}).")
    endif()
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${patchedSources}")

    # A changed patch, or an updated framework, is picked up by the next build.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${VESK_VST3_WRAPPER_PATCH}" "${installed}/VST3/juce_VST3_Wrapper.cpp")
endfunction()
