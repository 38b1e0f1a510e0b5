#pragma once
// Identifiers of the type library Marrowick 1.0 and the types it describes.
#include <windows.h>
#include <oaidl.h>

// {65B867A4-73BC-491C-864E-4EC8E2D4A837}
inline constexpr GUID LIBID_Marrowick = {
    0x65B867A4, 0x73BC, 0x491C, {0x86, 0x4E, 0x4E, 0xC8, 0xE2, 0xD4, 0xA8, 0x37}};
inline constexpr WORD MarrowickMajorVersion = 1;
inline constexpr WORD MarrowickMinorVersion = 0;

// {AF835566-D9BF-4540-94E5-C908866129A4}
inline constexpr IID IID_IcoMarrowick = {
    0xAF835566, 0xD9BF, 0x4540, {0x94, 0xE5, 0xC9, 0x08, 0x86, 0x61, 0x29, 0xA4}};

// {BF474FB1-B307-4233-B408-F84930CF3E0F}
inline constexpr CLSID CLSID_coMarrowick = {
    0xBF474FB1, 0xB307, 0x4233, {0xB4, 0x08, 0xF8, 0x49, 0x30, 0xCF, 0x3E, 0x0F}};

// Dual interface with no members of its own: IUnknown's and IDispatch's operations.
struct IcoMarrowick : public IDispatch {};
