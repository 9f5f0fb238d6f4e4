# What `cmake --install` lays out, as a desktop and man(1) check it.
add_test(NAME install_layout
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh
            ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${TARVESSA_APP_ID} ${PROJECT_VERSION})
set_tests_properties(install_layout PROPERTIES LABELS install TIMEOUT 300)
