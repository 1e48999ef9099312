// The one-time start of Xerces-C's schema reader, made by the engine's
// start-up before any query runs.
#ifndef VINTREL_SCHEMA_SCHEMAREADERSTARTUP_HPP
#define VINTREL_SCHEMA_SCHEMAREADERSTARTUP_HPP

// Reads a small schema once, so that the tables Xerces-C fills on the first
// schema read of the process (the white-space handling of each schema
// attribute's type, the node kinds its DOM lets a parent hold) are filled
// here on one thread. Xerces-C marks those tables filled before it fills
// them, so two first reads at once on two threads let one read a table
// still empty. Call after XMLPlatformUtils::Initialize and
// registerExtraDatatypeValidators; never throws.
void startSchemaReader();

#endif
