#pragma once
// The program's built-in resources (what a Windows program keeps in its
// module): byte blocks registered once at start-up under a type and a name,
// found again by both, compared case-insensitively. An integer id is the
// name "#<id>", as on Windows.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

std::wstring ResourceIdName(int id);

// The bytes must outlive the program (static data). A second registration
// under the same type and name replaces the first.
void RegisterEmbeddedResource(const std::wstring& type, const std::wstring& name,
                              std::span<const std::byte> bytes);

std::optional<std::span<const std::byte>> FindEmbeddedResource(const std::wstring& type,
                                                                const std::wstring& name);
