vorn_qtest(app_window_test SOURCES app/window_test.cpp LABELS threads)
