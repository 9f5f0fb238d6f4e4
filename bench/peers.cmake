# The source and the plain-read floor of bench/compare_peers.sh.
add_executable(peer_feed ${CMAKE_CURRENT_LIST_DIR}/peer_feed.cpp)
set_target_properties(peer_feed PROPERTIES AUTOMOC OFF AUTOUIC OFF)
