// The unit maker's identifiers that the suite looks for on drives and cards and writes into
// GPX files: the drive's volume label and folder, the GPX extension namespaces with their
// schema locations, and the link of a GPX file's metadata.
#pragma once

namespace unitmaker {

// Volume label of a unit's drive (matched exactly) and the folder at its root.
inline constexpr char kDriveLabel[] = "VARNHOLT";
inline constexpr char kDriveFolder[] = "Varnholt";

// GPX extension namespaces and the schema locations listed for them.
inline constexpr char kGpxExtensionsNamespace[] = "http://www.varnholt.example/xmlschemas/GpxExtensions/v3";
inline constexpr char kGpxExtensionsSchema[] = "http://www.varnholt.example/xmlschemas/GpxExtensionsv3.xsd";
inline constexpr char kTrackPointNamespace[] = "http://www.varnholt.example/xmlschemas/TrackPointExtension/v1";
inline constexpr char kTrackPointSchema[] = "http://www.varnholt.example/xmlschemas/TrackPointExtensionv1.xsd";

// The link and its text in a GPX file's metadata.
inline constexpr char kWebAddress[] = "http://www.varnholt.example";
inline constexpr char kLinkText[] = "Varnholt International";

}  // namespace unitmaker
