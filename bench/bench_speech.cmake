# The speech engine and espeak-ng; the sink is the benchmark's own.
target_link_libraries(${name} PRIVATE pagora_speech pagora_base)
