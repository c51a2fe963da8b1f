# Cost of enlarging the card's pictures for a display above 96 DPI.
if(WIN32)
  add_executable(bench_scale ${CMAKE_CURRENT_LIST_DIR}/bench_scale.cpp)
  target_sources(bench_scale PRIVATE $<TARGET_OBJECTS:cardling_resources>)
  target_link_libraries(bench_scale PRIVATE cardling_gfx)
endif()
