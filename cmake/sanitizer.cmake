# The sanitizer build (RUKATO_SANITIZE): AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer in every object and program,
# any finding fatal, and LeakSanitizer's suppressions (leaksuppressions.cpp)
# linked into every program of the tree. Included by the top-level
# CMakeLists.txt before any target, so that every one takes it.
set(rukatoSanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${rukatoSanitizers})
add_link_options(${rukatoSanitizers})

add_library(rukato_leak_suppressions OBJECT ${CMAKE_CURRENT_LIST_DIR}/leaksuppressions.cpp)
link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:rukato_leak_suppressions>)
