vorn_gtest(catalogue_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_tokens_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/catalogue_list_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/catalogue_fixtures.cpp
)

vorn_gtest(catalogue_download_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_download_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/catalogue_http_server.cpp
            ${CMAKE_CURRENT_LIST_DIR}/catalogue_fixtures.cpp
)
target_compile_definitions(catalogue_download_test PRIVATE
    VORN_DEFAULT_SERVER="${VORN_DEFAULT_SERVER}")

vorn_gtest(catalogue_data_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_data_test.cpp
    LIBS nlohmann_json::nlohmann_json
)
target_compile_definitions(catalogue_data_test PRIVATE
    VORN_SHIPPED_FILES="${CMAKE_SOURCE_DIR}/data/files"
    VORN_BUILT_FILES="${VORN_BIN_DIR}/files")
add_dependencies(catalogue_data_test vorn_catalogue_files)
