/*
 * Fills and serves the numbered colour table that a theme reads through a const reference. The
 * base constructor writes the full set, and the Excel variant then overwrites a few entries in the
 * same storage, so whatever it leaves alone keeps its base colour. Writing is protected and done
 * here only by the two constructors, so a finished table stays as it was built. Reading and
 * writing share one numbering rule: entries count from 1, and numbers outside the table are
 * ignored instead of failing.
 */
#include "engine/drawing/vlmThemeColor.h"

namespace vlm {

// Writes each number from 1 to kCount once. The array starts zeroed, so an entry dropped from this
// list would read as 0, the same answer Color gives for a number outside the table.
TvlmThemeColor::TvlmThemeColor() {
  SetColor(1, MakeColorRGB(0, 44, 148));
  SetColor(2, MakeColorRGB(214, 227, 247));
  SetColor(3, MakeColorRGB(216, 233, 253));
  SetColor(4, MakeColorRGB(123, 164, 224));
  SetColor(5, MakeColorRGB(0, 44, 148));
  SetColor(6, MakeColorRGB(231, 239, 255));
  SetColor(7, MakeColorRGB(156, 190, 239));
  SetColor(8, MakeColorRGB(239, 231, 162));
  SetColor(9, MakeColorRGB(237, 158, 47));
  SetColor(10, MakeColorRGB(204, 225, 252));
  SetColor(11, MakeColorRGB(95, 138, 208));
  SetColor(12, MakeColorRGB(99, 130, 90));
  SetColor(13, MakeColorRGB(239, 239, 231));
  SetColor(14, MakeColorRGB(239, 243, 214));
  SetColor(15, MakeColorRGB(181, 199, 140));
  SetColor(16, MakeColorRGB(57, 93, 57));
  SetColor(17, MakeColorRGB(239, 239, 214));
  SetColor(18, MakeColorRGB(198, 211, 165));
  SetColor(19, MakeColorRGB(239, 231, 162));
  SetColor(20, MakeColorRGB(237, 158, 47));
  SetColor(21, MakeColorRGB(232, 231, 204));
  SetColor(22, MakeColorRGB(166, 177, 137));
  // The pair 239,231,162 and 237,158,47 stands at entries 8 and 9, 19 and 20, and 32 and 33. The
  // distance is 11 and then 13, so no fixed offset leads from one run to the next.
  SetColor(23, MakeColorRGB(123, 125, 148));
  SetColor(24, MakeColorRGB(247, 243, 247));
  SetColor(25, MakeColorRGB(247, 243, 255));
  SetColor(26, MakeColorRGB(148, 146, 181));
  SetColor(27, MakeColorRGB(74, 73, 107));
  SetColor(28, MakeColorRGB(255, 235, 189));
  SetColor(29, MakeColorRGB(255, 211, 148));
  SetColor(30, MakeColorRGB(231, 235, 247));
  SetColor(31, MakeColorRGB(198, 195, 214));
  SetColor(32, MakeColorRGB(239, 231, 162));
  SetColor(33, MakeColorRGB(237, 158, 47));
  SetColor(34, MakeColorRGB(229, 229, 238));
  SetColor(35, MakeColorRGB(171, 171, 189));
  // Taken from the running system, like entries 37 and 50; a later change of the system colours
  // shows only in a newly made table.
  SetColor(36, SysColorToARGB(COLOR_APPWORKSPACE));
  SetColor(37, SysColorToARGB(COLOR_CAPTIONTEXT));
  SetColor(38, MakeColorRGB(247, 243, 247));
  SetColor(39, MakeColorRGB(214, 211, 206));
  SetColor(40, MakeColorRGB(8, 36, 107));
  SetColor(41, MakeColorRGB(181, 190, 214));
  SetColor(42, MakeColorRGB(181, 190, 214));
  SetColor(43, MakeColorRGB(247, 247, 247));
  SetColor(44, MakeColorRGB(247, 247, 247));
  SetColor(45, MakeColorRGB(182, 189, 210));
  SetColor(46, MakeColorRGB(133, 146, 181));
  SetColor(47, MakeColorRGB(236, 234, 231));
  SetColor(48, MakeColorRGB(166, 166, 166));
  SetColor(49, MakeColorRGB(153, 180, 209));
  SetColor(50, SysColorToARGB(COLOR_BTNFACE));
  SetColor(51, MakeColorRGB(105, 187, 227));
  SetColor(52, MakeColorRGB(79, 143, 174));
  SetColor(53, MakeColorRGB(247, 247, 247));
  SetColor(54, MakeColorRGB(239, 235, 239));
  SetColor(55, MakeColorRGB(255, 189, 105));
  SetColor(56, MakeColorRGB(251, 203, 60));
  SetColor(57, MakeColorRGB(255, 245, 204));
  SetColor(58, MakeColorRGB(255, 220, 122));
  SetColor(59, MakeColorRGB(252, 151, 61));
  SetColor(60, MakeColorRGB(255, 184, 94));
  SetColor(61, MakeColorRGB(101, 147, 207));
  SetColor(62, MakeColorRGB(227, 239, 255));
  SetColor(63, MakeColorRGB(101, 145, 205));
  SetColor(64, MakeColorRGB(227, 239, 255));
  SetColor(65, MakeColorRGB(179, 212, 255));
  SetColor(66, MakeColorRGB(239, 231, 162));
  SetColor(67, MakeColorRGB(251, 140, 60));
  SetColor(68, MakeColorRGB(213, 228, 242));
  SetColor(69, MakeColorRGB(111, 112, 116));
  SetColor(70, MakeColorRGB(240, 241, 242));
  SetColor(71, MakeColorRGB(155, 159, 166));
  SetColor(72, MakeColorRGB(242, 242, 249));
  SetColor(73, MakeColorRGB(153, 151, 181));
  SetColor(74, MakeColorRGB(255, 238, 194));
  SetColor(75, MakeColorRGB(251, 140, 60));
  SetColor(76, MakeColorRGB(230, 230, 237));
  SetColor(77, MakeColorRGB(76, 83, 92));
  SetColor(78, MakeColorRGB(240, 241, 242));
  SetColor(79, MakeColorRGB(15, 15, 15));
  SetColor(80, MakeColorRGB(255, 255, 255));
  SetColor(81, MakeColorRGB(189, 193, 200));
  SetColor(82, MakeColorRGB(239, 231, 162));
  SetColor(83, MakeColorRGB(251, 140, 60));
  SetColor(84, MakeColorRGB(235, 235, 235));
  SetColor(85, MakeColorRGB(187, 200, 216));
  SetColor(86, MakeColorRGB(207, 221, 238));
  SetColor(87, MakeColorRGB(194, 212, 232));
  SetColor(88, MakeColorRGB(219, 225, 231));
  SetColor(89, MakeColorRGB(219, 225, 231));
  SetColor(90, MakeColorRGB(253, 244, 183));
  SetColor(91, MakeColorRGB(255, 216, 108));
  SetColor(92, MakeColorRGB(219, 225, 231));
  SetColor(93, MakeColorRGB(211, 215, 234));
  SetColor(94, MakeColorRGB(233, 237, 241));
  SetColor(95, MakeColorRGB(218, 222, 227));
  // Entries 96 to 100 hold the same values as 88 to 92 but are stored separately, so changing one
  // set leaves the other as it is.
  SetColor(96, MakeColorRGB(219, 225, 231));
  SetColor(97, MakeColorRGB(219, 225, 231));
  SetColor(98, MakeColorRGB(253, 244, 183));
  SetColor(99, MakeColorRGB(255, 216, 108));
  SetColor(100, MakeColorRGB(219, 225, 231));
  SetColor(101, MakeColorRGB(117, 117, 117));
  SetColor(102, MakeColorRGB(131, 131, 131));
  SetColor(103, MakeColorRGB(72, 72, 72));
  SetColor(104, MakeColorRGB(189, 189, 189));
  SetColor(105, MakeColorRGB(145, 145, 145));
  SetColor(106, MakeColorRGB(53, 53, 53));
  SetColor(107, MakeColorRGB(189, 189, 189));
  SetColor(108, MakeColorRGB(128, 128, 128));
  SetColor(109, MakeColorRGB(109, 109, 109));
  SetColor(110, MakeColorRGB(89, 89, 89));
}

TvlmColor TvlmThemeColor::Color(int entry) const noexcept {
  // Without this check, entry 0 would become index -1, which turns into a huge size_t, and the
  // array's operator[] does not check its range.
  if (entry < 1 || entry > kCount) return 0;
  // Entry 1 is at index 0 and entry 110 at index 109.
  return FColors[static_cast<size_t>(entry - 1)];
}

void TvlmThemeColor::SetColor(int entry, TvlmColor color) noexcept {
  // A wrong number is dropped without notice, so a mistyped entry in a constructor leaves the
  // intended one at its earlier value.
  if (entry < 1 || entry > kCount) return;
  FColors[static_cast<size_t>(entry - 1)] = color;
}

// The base constructor has run; replace in the order the variant lays down.
TvlmXLThemeColor::TvlmXLThemeColor() {
  // The eight numbers form four adjacent pairs: 1 and 2, 12 and 13, 23 and 24, 36 and 37. They are
  // all different, so their order does not affect the result.
  SetColor(1, MakeColorRGB(123, 164, 224));
  SetColor(12, MakeColorRGB(181, 196, 143));
  SetColor(23, MakeColorRGB(153, 151, 181));
  // Replaces a system colour with a fixed one, so this entry no longer follows the user's settings
  // in the variant.
  SetColor(36, MakeColorRGB(208, 204, 196));
  SetColor(2, MakeColorRGB(196, 218, 250));
  SetColor(13, MakeColorRGB(242, 241, 228));
  SetColor(24, MakeColorRGB(243, 243, 247));
  // The base table has the caption text colour here. In the variant this entry matches entry 50,
  // and these two are the only ones still read from the system.
  SetColor(37, SysColorToARGB(COLOR_BTNFACE));
}

}  // namespace vlm
