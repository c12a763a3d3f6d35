// The shared library image. Its contents come whole from the static libraries of the source
// folders; this file only gives the target a translation unit of its own.
