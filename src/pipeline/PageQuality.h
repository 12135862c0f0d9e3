// Page quality warnings for blind users: the light level of a camera page and
// the page edges at which text touches the border (the page may be cut off).
// Plain functions; what is said goes out through the given callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pagora {

// The median grey level (0..255: the lowest value at or below which half of
// all pixels lie) of GREY, WIDTH x HEIGHT contiguous bytes. -1 for an empty page.
int MeasureLightLevel(const std::uint8_t* grey, int width, int height);

// Measures the level and, when DBUG is 1, reads the light-level text of
// LANGUAGE (a format filled with the level, UTF-8) through STARTREADING, which
// replaces any reading in progress. Returns the level (-1 for an empty page,
// nothing said then).
int CheckLightLevel(const std::uint8_t* grey, int width, int height, int dbug, int language,
                    const std::function<void(const std::string& utf8)>& startReading);

// The speaking half of CheckLightLevel, for callers that measured the level
// while the grey page was at hand: reads the text when DBUG is 1 and LEVEL is
// 0..255. Returns whether anything was read.
bool SayLightLevel(int level, int dbug, int language,
                   const std::function<void(const std::string& utf8)>& startReading);

// The warning of edge MASK (1 top, 2 left, 4 right, 8 bottom) in LANGUAGE,
// UTF-8; empty for masks that say nothing (0, 13 and values outside 0..15).
std::string EdgeWarningText(int mask, int language);

// The warning slot of mask 1 ("top of document may be clipped"): stored, not
// spoken. Empty until a mask-1 page came by.
std::string StoredTopEdgeWarning();

// Speaks the warning of MASK through ANNOUNCE. Masks 0 and 13 say nothing;
// mask 1 only stores its text. Returns whether anything was announced.
bool WarnEdges(int mask, int language, const std::function<void(const std::string& utf8)>& announce);

}  // namespace pagora
