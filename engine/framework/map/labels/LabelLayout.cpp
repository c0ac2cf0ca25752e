/*
 * Runs the four layout steps in order, so labels shown before claim grid room ahead of new point
 * and line labels.
 */
#include "framework/map/labels/LabelLayout.h"

#include "framework/data/geo/BVDBEntiySet.h"

namespace _tavin_framework {

void RunLabelLayout(tagLayoutContext& ctx, CBVDBEntiySet& entities, bool newLineLabels) {
    LayOutPointLabels(ctx, entities, 0);
    LayOutLineLabels(ctx, entities, 0);
    LayOutPointLabels(ctx, entities, 1);
    if (newLineLabels) LayOutLineLabels(ctx, entities, 1);
}

}  // namespace _tavin_framework
