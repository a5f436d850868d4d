# The thread wrapper `clsThreads` of the Skelda library, linkable into the library and tests.
add_library(cls_threads_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cls_threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cls_threads_dispatch.cpp)
target_link_libraries(cls_threads_core PUBLIC platform)
