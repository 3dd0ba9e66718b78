vorn_qtest(home_panel_test SOURCES ui/home_panel_test.cpp app/assembly_fixture.cpp LABELS threads)
