target_sources(vorn_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/colour_math.cpp)
