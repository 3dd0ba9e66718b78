target_sources(vorn_ui PRIVATE firmware_form.cpp)
