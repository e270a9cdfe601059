// Tests, filled with the module.
