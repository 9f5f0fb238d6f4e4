# Harness: memory and time of a file send through the component, paced by the
# send-queue-empty event, beside handing the whole file over at once.
add_executable(file_send_bench ${CMAKE_CURRENT_LIST_DIR}/file_send_bench.cpp)
target_link_libraries(file_send_bench PRIVATE tarvessa_window tarvessa_pty Qt6::Core)
