# The byte text of the Receive and Send areas, on the window's pure library.
tarvessa_add_test(bytetext_test LABEL terminal
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bytetext_test.cpp
    LIBS tarvessa_text)
