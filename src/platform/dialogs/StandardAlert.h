// The system's standard alert, shown on the terminal. The parameter block
// keeps the system record's fields in their order; captions are pointers.
#pragma once

#include <cstdint>
#include <functional>

using OSErr = int16_t;
inline constexpr OSErr noErr = 0;

// Alert kinds.
inline constexpr int16_t kAlertStopAlert = 0;
inline constexpr int16_t kAlertNoteAlert = 1;
inline constexpr int16_t kAlertCautionAlert = 2;
inline constexpr int16_t kAlertPlainAlert = 3;

// Button numbers, as set in the block and reported back.
inline constexpr int16_t kAlertStdAlertOKButton = 1;
inline constexpr int16_t kAlertStdAlertCancelButton = 2;
inline constexpr int16_t kAlertStdAlertOtherButton = 3;
inline constexpr int16_t kAlertStdAlertHelpButton = 4;

// A caption field holds null (no such button), this marker (the system's
// default caption) or a 256-byte block: length byte, then the caption bytes.
inline const unsigned char* const kAlertDefaultCaption =
    reinterpret_cast<const unsigned char*>(~std::uintptr_t{0});

struct AlertStdAlertParamRec {
  uint8_t movable = 0;
  uint8_t helpButton = 0;
  void* filterProc = nullptr;
  const unsigned char* defaultText = nullptr;
  const unsigned char* cancelText = nullptr;
  const unsigned char* otherText = nullptr;
  int16_t defaultButton = 0;
  int16_t cancelButton = 0;
  uint16_t position = 0;
};

// Shows the alert and waits for a button. error and explanation are
// length-prefixed strings. The shown buttons are numbered 1, 2, ... on the
// screen; typing one presses it, an empty line presses the default button,
// and outItemHit gets the pressed button's number above (end of input: 0).
// Returns noErr, or -50 (paramErr) when a required argument is missing.
OSErr StandardAlert(int16_t alertType, const unsigned char* error, const unsigned char* explanation,
                    const AlertStdAlertParamRec* param, int16_t* outItemHit);

// Tests replace the alert; an empty function restores the terminal one.
using StandardAlertProc = std::function<OSErr(int16_t, const unsigned char*, const unsigned char*,
                                              const AlertStdAlertParamRec*, int16_t*)>;
StandardAlertProc SetStandardAlertProc(StandardAlertProc proc);
