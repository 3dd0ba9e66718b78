target_sources(vorn_core PRIVATE
    car_name.cpp
    download.cpp
    function_list.cpp
    json_tokens.cpp
)
