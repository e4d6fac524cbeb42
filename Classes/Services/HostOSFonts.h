#pragma once

// Installs the host's answers about the operating system's fonts for the
// text module: fontconfig's matching and listing of installed fonts, and the
// fallback families of HostGetFallbackFontNames.
void InstallHostOSFonts();
