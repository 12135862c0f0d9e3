target_link_libraries(${name} PRIVATE pagora_dewarp)
