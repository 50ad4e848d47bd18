# The Windows build's helpers for the tests under Wine: probes that read the
# window as Windows shows it, the window clicked into, and what stands in
# for Windows where Wine differs. Included from tests/CMakeLists.txt.

# The window the end-to-end tests click into; a console program, so that it
# can report on standard output.
add_executable(wine_target sessions/windows/target.cpp)
target_compile_definitions(wine_target PRIVATE UNICODE _UNICODE)
target_compile_options(wine_target PRIVATE -municode)
target_link_options(wine_target PRIVATE -static -municode)

# The generator must be seeded differently on every run with this toolchain.
add_executable(seed_probe sessions/windows/seed_probe.cpp)
target_link_libraries(seed_probe PRIVATE pendravex_engine)
target_link_options(seed_probe PRIVATE -static)
add_test(NAME seeded_per_run COMMAND ${CMAKE_COMMAND} -DPROBE=$<TARGET_FILE:seed_probe>
         -P ${CMAKE_CURRENT_SOURCE_DIR}/sessions/windows/compare-runs.cmake)

# Reads the window's controls through MSAA, as a screen reader does.
add_executable(msaa_probe sessions/windows/msaa_probe.cpp)
target_compile_definitions(msaa_probe PRIVATE UNICODE _UNICODE)
target_link_libraries(msaa_probe PRIVATE oleacc ole32 oleaut32 uuid)
target_link_options(msaa_probe PRIVATE -static)

# Reads the text in the window's fields, to check what a test typed there.
add_executable(field_probe sessions/windows/field_probe.cpp)
target_compile_definitions(field_probe PRIVATE UNICODE _UNICODE)
target_link_options(field_probe PRIVATE -static)

# Reads what Explorer shows of the release: shortcuts and version resources.
add_executable(release_probe sessions/windows/release_probe.cpp)
target_compile_definitions(release_probe PRIVATE UNICODE _UNICODE)
target_compile_options(release_probe PRIVATE -municode)
target_link_options(release_probe PRIVATE -static -municode)
target_link_libraries(release_probe PRIVATE ole32 uuid version)

# Reads which window is in the foreground, as Windows itself decides it.
add_executable(foreground_probe sessions/windows/foreground_probe.cpp)
target_link_options(foreground_probe PRIVATE -static)

# Later loads by name, the program's own and those Windows' DLLs make for it,
# come from the system folder alone, not from the folder the program was
# unpacked into: a DLL planted there stays unloaded, and is loaded once the
# search is widened to that folder again.
add_library(planted_library SHARED sessions/windows/planted_library.cpp)
set_target_properties(planted_library PROPERTIES PREFIX "")
target_link_options(planted_library PRIVATE -static)
add_executable(dll_search_probe sessions/windows/dll_search_probe.cpp)
target_link_libraries(dll_search_probe PRIVATE pendravex_dll_search)
target_link_options(dll_search_probe PRIVATE -static)
add_dependencies(dll_search_probe planted_library)
add_test(NAME planted_dll_not_loaded COMMAND dll_search_probe)
add_test(NAME planted_dll_loaded_where_searched COMMAND dll_search_probe widened)

# The tests' second program: the program itself, from the same rooms, with
# a door of the tests' own and its reports written out (test_door.cpp), and
# standing in for the integrity reading, as under Wine every process runs
# elevated (integrity_stand_in.cpp). The cases that need neither run the
# program itself, pendravex.exe.
add_executable(pendravex_for_tests WIN32 sessions/windows/test_door.cpp sessions/windows/integrity_stand_in.cpp)
target_link_libraries(pendravex_for_tests PRIVATE pendravex_program pendravex_dll_search)

# Does to the program what Windows does and Wine does not (its keyboard
# hook taken away, its thread held), through that door, and sends what
# Windows sends at an unlock and a resume.
add_executable(seam_probe sessions/windows/seam_probe.cpp)
target_compile_definitions(seam_probe PRIVATE UNICODE _UNICODE)
target_link_options(seam_probe PRIVATE -static)

# Holds a file open for a while, as a scanner holds a file just run: the
# uninstaller must still remove it once it is let go.
add_executable(file_holder sessions/windows/file_holder.cpp)
target_compile_definitions(file_holder PRIVATE UNICODE _UNICODE)
target_compile_options(file_holder PRIVATE -municode)
target_link_options(file_holder PRIVATE -static -municode)

# The tests' Wine prefix, made ready before any test runs in it; and a
# program that crashes there must end at once, with a report.
add_test(NAME wine_prefix COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sessions/windows/make-prefix)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
add_executable(crash_probe sessions/windows/crash_probe.cpp)
target_link_options(crash_probe PRIVATE -static)
add_test(NAME a_crash_ends_at_once COMMAND ${CMAKE_COMMAND} -DPROBE=$<TARGET_FILE:crash_probe>
         -P ${CMAKE_CURRENT_SOURCE_DIR}/sessions/windows/expect-crash-ends.cmake)
get_property(wine_tests DIRECTORY PROPERTY TESTS)
list(REMOVE_ITEM wine_tests wine_prefix)
set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine_prefix)
