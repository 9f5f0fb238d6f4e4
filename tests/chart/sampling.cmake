# The waveform's pure side: modes, user range, axis and samples.
tarvessa_add_test(sampling_test LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sampling_test.cpp
    LIBS tarvessa_chart)

# The rolling plot's pure side: rings, samples across blocks, text lines, CSV.
tarvessa_add_test(stream_plot_test LABEL chart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_plot_test.cpp
    LIBS tarvessa_chart)
