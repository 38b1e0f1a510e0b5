#pragma once
// Identifiers of the type library Alderwick 1.0 and the types it describes.
#include <windows.h>
#include <oaidl.h>

// {F595EE53-B0C1-46FE-A2CC-3418A3B14CC4}
inline constexpr GUID LIBID_Alderwick = {
    0xF595EE53, 0xB0C1, 0x46FE, {0xA2, 0xCC, 0x34, 0x18, 0xA3, 0xB1, 0x4C, 0xC4}};

// {6B6E4B91-7556-47DC-AC6E-8B4309FB4BD8}
inline constexpr IID IID_IcoAlderwick = {
    0x6B6E4B91, 0x7556, 0x47DC, {0xAC, 0x6E, 0x8B, 0x43, 0x09, 0xFB, 0x4B, 0xD8}};

// {AF9B4B69-49F5-4A51-8755-26A5C749096A}
inline constexpr CLSID CLSID_coAlderwick = {
    0xAF9B4B69, 0x49F5, 0x4A51, {0x87, 0x55, 0x26, 0xA5, 0xC7, 0x49, 0x09, 0x6A}};

// Dual interface with no members of its own: IUnknown's and IDispatch's operations.
struct IcoAlderwick : public IDispatch {};
