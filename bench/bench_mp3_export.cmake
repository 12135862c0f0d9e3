target_link_libraries(${name} PRIVATE pagora_speech pagora_base)
