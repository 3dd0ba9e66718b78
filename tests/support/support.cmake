target_sources(vorn_test_support PRIVATE support/placeholder.cpp)
