# The camera over GStreamer, the page road and speech into the benchmark's own sink.
target_link_libraries(${name} PRIVATE pagora_camera pagora_pipeline pagora_speech pagora_base)
