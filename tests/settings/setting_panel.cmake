vorn_qtest(setting_panel_test SOURCES settings/setting_panel_test.cpp app/assembly_fixture.cpp
           LABELS threads)
