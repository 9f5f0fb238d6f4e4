# The byte text of the Receive and Send areas, on the pure library.
tarvessa_add_test(bytetext_test CORE LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bytetext_test.cpp
    LIBS tarvessa_text)
