tarvessa_add_test(app_tests LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ErrorReportTest.cpp
    LIBS tarvessa_window tarvessa_notice Qt6::Test)

tarvessa_add_test(app_command_line_tests LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
    LIBS tarvessa_app)
target_compile_definitions(app_command_line_tests PRIVATE
    TARVESSA_APP_PATH="$<TARGET_FILE:tarvessa>" TARVESSA_SIM_PATH="$<TARGET_FILE:tarvessa-sim>")
add_dependencies(app_command_line_tests tarvessa tarvessa-sim)

tarvessa_add_test(app_demo_tests LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DemoTest.cpp
    LIBS tarvessa_app tarvessa_serial)
target_compile_definitions(app_demo_tests PRIVATE
    TARVESSA_APP_PATH="$<TARGET_FILE:tarvessa>" TARVESSA_SIM_PATH="$<TARGET_FILE:tarvessa-sim>")
add_dependencies(app_demo_tests tarvessa tarvessa-sim)
