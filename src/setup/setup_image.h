// The analyzer setup as the program holds it, twice: the working copies (the three bodies the
// setup editor changes) and the block images (the three bodies with their outer headers, as
// last read from a setup file or from the analyzer, and the staging area for sending).
//
// Thread: user-interface thread (the editor, the setup files and the setup transfer own them).
#pragma once

#include "setup/setup_blocks.h"
#include "setup/setup_defaults.h"

#include <cstdint>

namespace quibran {

struct SetupWorkingCopies {
    SetupMain main;
    CanFrameTable canFrames;
    LinFrameTable linFrames;
};

struct SetupBlockImages {
    SetupMainBlock main;
    CanFrameTableBlock canFrames;
    LinFrameTableBlock linFrames;
};

/// Working copies holding the default bodies (the main setup's inputs flag follows model).
inline SetupWorkingCopies DefaultWorkingCopies(uint32_t model = kModelZx7100) {
    return {DefaultSetupMain(model), Defaulted<CanFrameTable>(), Defaulted<LinFrameTable>()};
}

/// Block images initialised to their tags, body sizes and default bodies.
inline SetupBlockImages DefaultBlockImages(uint32_t model = kModelZx7100) {
    return {DefaultSetupMainBlock(model), DefaultCanFrameTableBlock(), DefaultLinFrameTableBlock()};
}

/// The working copies become the bodies of the block images.
inline void CopyBlockImagesToWorkingCopies(const SetupBlockImages& images,
                                           SetupWorkingCopies& working) {
    working.main = images.main.body;
    working.canFrames = images.canFrames.body;
    working.linFrames = images.linFrames.body;
}

} // namespace quibran
