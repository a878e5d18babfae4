// Stands in until the framework sources exist.
