# The USB gadget front of vorn-hub-sim (configfs + f_hid); Linux only.
target_sources(vorn-hub-sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gadget.cpp)
