// placeholder: replaced by the theme catalogue
