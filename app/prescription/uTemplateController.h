#pragma once
// The template store as its users see it: add, change and delete a
// template in a transaction of its own, the name check within a type, and
// the list of templates of a type that the signed-in user may see.
#include "utb_template_infoEntity.h"

#include <vector>

class TTemplateController {
public:
    TTemplateController() = delete;
    // True when the row was written (journaled).
    static bool AddTemplate(const Ttb_template_infoEntity& entity);
    // False also when no row has that id (deleted meanwhile).
    static bool UpdateTemplate(const QString& template_id, const Ttb_template_infoEntity& entity);
    static bool DeleteTemplate(const QString& template_id);
    // True when another template of the type (any institution, any owner)
    // has that name. The name is compared as given, with the database's text
    // comparison; a non-blank template_id excludes that template itself.
    static bool ExistTemplateName(const QString& template_name, const QString& template_id, int template_type);
    // The templates of the type that the signed-in user may see: the
    // institution's general ones and his own personal ones, newest first.
    // False (the list left as it was) when the query failed.
    static bool loadTemplateList(std::vector<Ttb_template_infoEntity>& list, int template_type);
};
