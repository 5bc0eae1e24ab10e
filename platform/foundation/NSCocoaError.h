#pragma once

// The error domain of the platform's file and property-list operations, with its codes. Codes are
// negative, as every error code of the system is.
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";

inline constexpr long NSFileNoSuchFileError = -4;
inline constexpr long NSFileReadUnknownError = -256;
inline constexpr long NSFileReadNoPermissionError = -257;
inline constexpr long NSFileReadInvalidFileNameError = -258;
inline constexpr long NSFileReadTooLargeError = -263;
inline constexpr long NSFileWriteUnknownError = -512;
inline constexpr long NSFileWriteNoPermissionError = -513;
inline constexpr long NSFileWriteInvalidFileNameError = -514;
inline constexpr long NSFileWriteFileExistsError = -516;
inline constexpr long NSFileWriteOutOfSpaceError = -640;

inline constexpr long NSPropertyListReadCorruptError = -3840;
inline constexpr long NSPropertyListReadUnknownVersionError = -3841;
inline constexpr long NSPropertyListReadTooLargeError = -3842;
inline constexpr long NSPropertyListWriteInvalidError = -3852;
