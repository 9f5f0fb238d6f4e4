tarvessa_add_test(serial_config_tests CORE LABEL serial
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LineConfigTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TCommFakeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ModemLinesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PermissionHintTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/QueuesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ReadDeadlineTest.cpp
    LIBS tarvessa_serial)
tarvessa_add_test(serial_pty_tests CORE LABEL serial
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TCommPtyTest.cpp
    LIBS tarvessa_serial)

# The component in a process of its own, for the stop-and-continue test.
add_executable(serial_block_reader ${CMAKE_CURRENT_LIST_DIR}/BlockReaderChild.cpp)
target_link_libraries(serial_block_reader PRIVATE tarvessa_serial)
add_dependencies(serial_pty_tests serial_block_reader)
target_compile_definitions(serial_pty_tests PRIVATE
    TARVESSA_BLOCK_READER="$<TARGET_FILE:serial_block_reader>")
