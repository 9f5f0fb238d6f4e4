# The source and the plain-read floor of bench/compare_peers.sh.
add_executable(peer_feed ${CMAKE_CURRENT_LIST_DIR}/peer_feed.cpp)
set_target_properties(peer_feed PROPERTIES AUTOMOC OFF AUTOUIC OFF)

# The window manager's close button, for the same script's latency figures.
find_package(X11 QUIET)
if(TARGET X11::xcb)
    add_executable(wm_close ${CMAKE_CURRENT_LIST_DIR}/wm_close.cpp)
    set_target_properties(wm_close PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    target_link_libraries(wm_close PRIVATE X11::xcb)
endif()
