#include "survey/grid/transform.h"

#include <proj.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "common/text.h"
#include "survey/io/errors.h"

namespace survey::companion {

namespace {

PJ_CONTEXT* offline_context() {
  PJ_CONTEXT* ctx = proj_context_create();
  proj_context_set_enable_network(ctx, 0);
  proj_log_level(ctx, PJ_LOG_NONE);
  return ctx;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  return ascii_lower_case(a) == ascii_lower_case(b);
}

PJ* crs_named(PJ_CONTEXT* ctx, const std::string& name) {
  PJ* crs = proj_create(ctx, name.c_str());
  if (crs == nullptr || !proj_is_crs(crs)) {
    if (crs != nullptr) proj_destroy(crs);
    throw UsageError("unknown coordinate reference system " + name);
  }
  // PROJ takes a name for part of a system's name ("foo" finds
  // Amersfoort), so a mistyped name would be taken for some other system.
  // A system named (not given by its code, a PROJ string or WKT) must be
  // named in full.
  if (name.find_first_of(":=[{") == std::string::npos) {
    const char* found = proj_get_name(crs);
    const std::string full = found != nullptr ? found : "";
    if (!equal_ignoring_case(full, name)) {
      proj_destroy(crs);
      throw UsageError("unknown coordinate reference system " + name +
                       " (the nearest PROJ knows is " + full +
                       "): name it in full, or by its code as EPSG:n");
    }
  }
  return crs;
}

PJ_OBJ_LIST* operations(PJ_CONTEXT* ctx, PJ* from, PJ* to, PROJ_GRID_AVAILABILITY_USE grids) {
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(ctx, nullptr);
  proj_operation_factory_context_set_grid_availability_use(ctx, factory, grids);
  proj_operation_factory_context_set_spatial_criterion(ctx, factory,
                                                       PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
  PJ_OBJ_LIST* list = proj_create_operations(ctx, from, to, factory);
  proj_operation_factory_context_destroy(factory);
  return list;
}

// The grid files the operations would use that this machine lacks.
std::string missing_grids(PJ_CONTEXT* ctx, PJ* from, PJ* to) {
  PJ_OBJ_LIST* all = operations(ctx, from, to, PROJ_GRID_AVAILABILITY_IGNORED);
  std::set<std::string> names;
  for (int i = 0; all != nullptr && i < proj_list_get_count(all); ++i) {
    PJ* op = proj_list_get(ctx, all, i);
    for (int g = 0; g < proj_coordoperation_get_grid_used_count(ctx, op); ++g) {
      const char *short_name = nullptr, *full = nullptr, *package = nullptr, *url = nullptr;
      int direct = 0, open_license = 0, available = 0;
      proj_coordoperation_get_grid_used(ctx, op, g, &short_name, &full, &package, &url, &direct,
                                        &open_license, &available);
      if (!available && short_name != nullptr) names.insert(short_name);
    }
    proj_destroy(op);
  }
  if (all != nullptr) proj_list_destroy(all);
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

}  // namespace

struct GridTransform::Proj {
  PJ_CONTEXT* ctx = nullptr;
  PJ* op = nullptr;
};

void require_known_crs(const std::string& crs) { crs_wkt(crs); }

std::string crs_wkt(const std::string& crs) {
  PJ_CONTEXT* ctx = offline_context();
  std::string wkt;
  try {
    PJ* named = crs_named(ctx, crs);
    const char* text = proj_as_wkt(ctx, named, PJ_WKT2_2019, nullptr);
    if (text != nullptr) wkt = text;
    proj_destroy(named);
  } catch (...) {
    proj_context_destroy(ctx);
    throw;
  }
  proj_context_destroy(ctx);
  if (wkt.empty()) throw UsageError("PROJ cannot describe the coordinate reference system " + crs);
  return wkt;
}

CrsIdentity crs_identity(const std::string& crs) {
  PJ_CONTEXT* ctx = offline_context();
  CrsIdentity id;
  PJ* named = nullptr;
  try {
    named = crs_named(ctx, crs);
  } catch (...) {
    proj_context_destroy(ctx);
    throw;
  }
  if (const char* name = proj_get_name(named)) id.name = name;
  const char* authority = proj_get_id_auth_name(named, 0);
  const char* code = proj_get_id_code(named, 0);
  if (authority != nullptr && code != nullptr) id.code = std::string(authority) + ":" + code;
  if (PJ* cs = proj_crs_get_coordinate_system(ctx, named)) {
    const char* unit = nullptr;
    if (proj_cs_get_axis_count(ctx, cs) > 0 &&
        proj_cs_get_axis_info(ctx, cs, 0, nullptr, nullptr, nullptr, nullptr, &unit, nullptr,
                              nullptr) &&
        unit != nullptr)
      id.unit = unit;
    proj_destroy(cs);
  }
  proj_destroy(named);
  proj_context_destroy(ctx);
  return id;
}

GridTransform::GridTransform(const std::string& from, const std::string& to, bool allow_ballpark)
    : proj_(new Proj) {
  proj_->ctx = offline_context();
  PJ* source = nullptr;
  PJ* target = nullptr;
  PJ_OBJ_LIST* list = nullptr;
  try {
    source = crs_named(proj_->ctx, from);
    target = crs_named(proj_->ctx, to);
    list = operations(proj_->ctx, source, target,
                      PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
    if (list == nullptr || proj_list_get_count(list) == 0)
      throw UsageError("PROJ knows no transformation from " + from + " to " + to);
    PJ* best = proj_list_get(proj_->ctx, list, 0);
    const bool ballpark = proj_coordoperation_has_ballpark_transformation(proj_->ctx, best);
    if (ballpark && !allow_ballpark) {
      proj_destroy(best);
      const std::string grids = missing_grids(proj_->ctx, source, target);
      throw UsageError("PROJ can take " + from + " to " + to +
                       " only by a ballpark offset, which can be metres off" +
                       (grids.empty() ? std::string(" (it knows no better transformation)")
                                      : " (a better one needs the grid file " + grids +
                                            ", which is not on this machine)") +
                       "; give --allow-ballpark to accept it");
    }
    proj_->op = proj_normalize_for_visualization(proj_->ctx, best);
    proj_destroy(best);
    if (proj_->op == nullptr) throw UsageError("PROJ cannot set up " + from + " to " + to);
    const char* name = proj_get_name(proj_->op);
    description_ = name != nullptr ? name : "";
  } catch (...) {
    if (list != nullptr) proj_list_destroy(list);
    if (source != nullptr) proj_destroy(source);
    if (target != nullptr) proj_destroy(target);
    proj_context_destroy(proj_->ctx);
    delete proj_;
    throw;
  }
  proj_list_destroy(list);
  proj_destroy(source);
  proj_destroy(target);
}

GridTransform::~GridTransform() {
  proj_destroy(proj_->op);
  proj_context_destroy(proj_->ctx);
  delete proj_;
}

GridPoint GridTransform::apply(GridPoint p) const {
  PJ_COORD c = proj_coord(p.x, p.y, p.z, 0);
  c = proj_trans(proj_->op, PJ_FWD, c);
  if (!std::isfinite(c.xyz.x) || !std::isfinite(c.xyz.y))
    throw FileError("a point (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                    ") cannot be transformed by " + description_);
  return {c.xyz.x, c.xyz.y, c.xyz.z};
}

}  // namespace survey::companion

namespace survey::companion {

double point_scale_factor(const std::string& crs, double easting, double northing) {
  PJ_CONTEXT* ctx = offline_context();
  PJ* projected = nullptr;
  PJ* geographic = nullptr;
  PJ* inverse = nullptr;
  const auto release = [&] {
    for (PJ* p : {inverse, geographic, projected})
      if (p != nullptr) proj_destroy(p);
    proj_context_destroy(ctx);
  };
  try {
    projected = crs_named(ctx, crs);
    if (proj_get_type(projected) != PJ_TYPE_PROJECTED_CRS)
      throw UsageError(crs + " is not a projected coordinate reference system");
    geographic = proj_crs_get_geodetic_crs(ctx, projected);
    PJ* raw = proj_create_crs_to_crs_from_pj(ctx, projected, geographic, nullptr, nullptr);
    if (raw == nullptr) throw UsageError("PROJ cannot take " + crs + " to its geographic system");
    inverse = proj_normalize_for_visualization(ctx, raw);
    proj_destroy(raw);
    // Longitude and latitude in degrees, then the factors of the projection
    // there (they take radians).
    PJ_COORD lonlat = proj_trans(inverse, PJ_FWD, proj_coord(easting, northing, 0, 0));
    PJ_COORD at = proj_coord(proj_torad(lonlat.lp.lam), proj_torad(lonlat.lp.phi), 0, 0);
    const PJ_FACTORS f = proj_factors(projected, at);
    if (proj_errno(projected) != 0 || !std::isfinite(f.meridional_scale) ||
        !std::isfinite(f.parallel_scale))
      throw UsageError("PROJ gives no scale factor of " + crs + " at E " + std::to_string(easting) +
                       " N " + std::to_string(northing));
    release();
    // A conformal projection has one scale in every direction; for another
    // the mean of the two is the distances' factor on average.
    return (f.meridional_scale + f.parallel_scale) / 2;
  } catch (...) {
    release();
    throw;
  }
}

}  // namespace survey::companion
