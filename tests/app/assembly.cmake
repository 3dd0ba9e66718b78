vorn_qtest(app_assembly_test SOURCES app/assembly_test.cpp app/assembly_fixture.cpp LABELS threads)
