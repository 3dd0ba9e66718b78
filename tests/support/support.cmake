target_sources(vorn_test_support PRIVATE support/scripted_link.cpp)
