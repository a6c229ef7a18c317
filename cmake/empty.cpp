// Anchors the packaged-resources object library when it holds no data.
